% tarnel at the host boundary: one run at a time, warnings through Octave's own mechanism, the
% record of a run that runs no generation.

global reenter_mode reenter_caught
config = {'datatype', 'real'; 'length', '3'; 'population', '6'; 'generations', '4'; 'seed', '5'};
reentry = 'tarnel cannot be called while a tarnel run is in progress (from inside its fitness function).';
strip = @(m) regexprep(m, '^tarnel: ', '');

% A fitness that calls tarnel: the inner call fails at once, the outer run fails through the
% fitness function's error and leaves nothing behind.
reenter_mode = '';
[reference, reference_record] = tarnel('fit_reenter', config);
reenter_mode = 'direct';
try
  tarnel('fit_reenter', config);
  error('test_boundary:none', 'a fitness that calls tarnel did not fail the run');
catch err
  check(strcmp(strip(err.message), reentry), 'direct re-entry: [%s]', err.message);
end
% Caught inside the fitness (a plain call, or one that fails its argument check): the outer run goes on
% and gives what a run without the inner call gives.
for mode = {'caught', 'bad_arguments'}
  reenter_mode = mode{1};
  reenter_caught = {};
  [best, record] = tarnel('fit_reenter', config);
  check(numel(reenter_caught) > 0 && all(strcmp(cellfun(strip, reenter_caught, 'UniformOutput', false), reentry)), ...
        '%s: inner errors %s', mode{1}, strjoin(reenter_caught, ' | '));
  check(isequal(best, reference), '%s: best %s, expected %s', mode{1}, mat2str(best), mat2str(reference));
  check(isequal(record(:, 2:3), reference_record(:, 2:3)), '%s: record differs', mode{1});
end
reenter_mode = '';

% Engine warnings are Octave warnings with the identifier tarnel:warning.
lastwarn('');
tarnel([], {'report_interval', '0'; 'generations', '1'});
[text, id] = lastwarn();
check(strcmp(id, 'tarnel:warning'), 'warning identifier [%s]', id);
check(~isempty(strfind(text, 'Parameter report_interval is 0; it must be at least 1, so 1 is used')), 'warning [%s]', text);
warning('off', 'tarnel:warning');
lastwarn('');
tarnel([], {'report_interval', '0'; 'generations', '1'});
warning('on', 'tarnel:warning');
check(isempty(lastwarn()), 'a warning turned off was still raised: [%s]', lastwarn());
warning('error', 'tarnel:warning');
raised = false;
try
  tarnel([], {'report_interval', '0'; 'generations', '1'});
catch err
  raised = ~isempty(strfind(err.message, 'report_interval'));
end
warning('on', 'tarnel:warning');
check(raised, 'warning(''error'', ''tarnel:warning'') did not make the warning an error');
tarnel([], {'report_interval', '10'});

% A plain call warns about nothing, the second of two identical calls included.
lastwarn('');
tarnel([], {'generations', '2'});
tarnel([], {'generations', '2'});
check(isempty(lastwarn()), 'identical calls warned: [%s]', lastwarn());

% A fitness with several values: its first is used, with one warning per call.
lastwarn('');
[best, record] = tarnel('fit_several', config);
[text, id] = lastwarn();
check(strcmp(id, 'tarnel:warning') && ~isempty(strfind(text, 'fit_several returned 3 values')), ...
      'several values: [%s] [%s]', id, text);

% No generation runs when a stopping test holds on the initial pool: the record still has the planned rows.
[best, record] = tarnel([], {'generations', '7'; 'stop_fitness_target', 'on'; 'fitness_target', '-1'; 'length', '3'});
check(isequal(size(record), [7 3]) && all(record(:) == 0), 'record of a run with no generation: %s', mat2str(record));
tarnel([], {'stop_fitness_target', 'off'});
disp('test_boundary passed');
