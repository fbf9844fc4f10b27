% tarnel at the host boundary: one run at a time, warnings through Octave's own mechanism, the
% record of a run that runs no generation.

global reenter_mode reenter_caught
config = {'datatype', 'bit'; 'length', '8'; 'population', '6'; 'generations', '4'; 'seed', '5'};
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

% A failed call leaves the settings as they were: a fatal engine error, a fitness error.
fitness = @(x) sum(x);
settle = {'datatype', 'bit'; 'length', '6'; 'population', '5'; 'generations', '3'; 'seed', '9'};
reference = tarnel(fitness, settle);
failing = {{[], {'datatype', 'real'; 'length', '9'; 'crossover', 'uniform'; 'population', '0'}}, ...
           {'fit_raises', {'datatype', 'integer'; 'mutation', 'gaussian'; 'seed', '1'; 'population', '7'}}};
for k = 1:numel(failing)
  raised = false;
  try
    tarnel(failing{k}{:});
  catch
    raised = true;
  end
  check(raised, 'failing call %d did not fail', k);
  again = tarnel(fitness, {'seed', '9'});
  check(isequal(again, reference), 'after failing call %d: best %s, expected %s', k, mat2str(again), mat2str(reference));
end

% A configuration file that cannot be opened is an error, and nothing runs.
mkdir('a_folder.cfg');
expect_error('tarnel([], ''no_such_file.cfg'')', 'Failed to open input file no_such_file.cfg: No such file or directory');
expect_error('tarnel([], {''load'', ''a_folder.cfg''})', 'Failed to open input file a_folder.cfg: Is a directory');
rmdir('a_folder.cfg');

% A run that cannot fit in memory is refused before anything large is made, naming its parameters.
try
  tarnel([], {'length', '2147483647'; 'population', '2'; 'generations', '1'});
  error('test_boundary:none', 'a run of 2^31 genes was not refused');
catch err
  check(~isempty(strfind(err.message, 'Not enough memory for this run: population 2, length 2147483647')), ...
        'memory: [%s]', err.message);
end
again = tarnel(fitness, {'seed', '9'});
check(isequal(again, reference), 'after the refused run: best %s', mat2str(again));
disp('test_boundary passed');
