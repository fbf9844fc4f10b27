% RESERVOIR_CLI_MATCH  The same singres run in Octave and through the command-line tarnel gives the same result.
build = getenv('TARNEL_BUILD_DIR');
source = getenv('TARNEL_SOURCE_DIR');
cli = fullfile(build, 'cli', 'tarnel');
check(exist(cli, 'file') == 2, 'no command-line tarnel at %s', cli);
data = fullfile(source, 'examples', 'reservoir');
inflow_file = fullfile(data, 'inflow.csv');
evaporation_file = fullfile(data, 'evaporation.csv');
inflow = csvread(inflow_file);
evaporation = csvread(evaporation_file);

% Settings stay in force from one Octave call to the next, while every command-line run starts
% from the defaults. So each case sets the same parameters, and clears the initialisation range
% that the datatype of the case before left set, before its own datatype sets it again.
cases = {
  % datatype, length, mode, penalty weight, final storage target, seed
  {'bit', 96, 2, 0, 0, 5}
  {'integer', 1, 1, 0, 200, 13}
  {'real', 12, 2, 2.5, 100, 8}
};
for c = 1:numel(cases)
  [datatype, len, mode, penalty, final_target, seed] = cases{c}{:};
  names = {'init_minimum', 'init_maximum', 'datatype', 'population', 'generations', 'length', 'seed', ...
           'first_generation'};
  values = {'0', '0', datatype, '30', '40', num2str(len), num2str(seed), '0'};
  cfg = [names(:), values(:)];
  [best, record] = tarnel('singres', cfg, inflow, evaporation, 250, 200, final_target, 8, 60, mode, penalty);

  settings = strjoin(cellfun(@(n, v) [n '=' v], names, values, 'UniformOutput', false), ' ');
  record_file = fullfile(pwd, sprintf('record_%d.csv', c));
  cmd = sprintf('"%s" --quiet --record "%s" singres %s "%s" "%s" 250 200 %g 8 60 %d %g', cli, record_file, ...
                settings, inflow_file, evaporation_file, final_target, mode, penalty);
  [status, text] = system(cmd);
  check(status == 0, 'case %d: the command line failed (%d): %s', c, status, text);
  cli_best = sscanf(text, '%f');
  check(isequal(cli_best(:), best(:)), 'case %d: best differs between Octave and the command line', c);
  cli_record = csvread(record_file);
  check(isequal(cli_record, record), 'case %d: record differs between Octave and the command line', c);
  check(size(record, 1) == 40 && record(end, 1) == 40, 'case %d: record has %d rows', c, size(record, 1));
end

% Errors come out of the command line with the message MATLAB shows, and a non-zero status.
[status, text] = system(sprintf('"%s" singres population=4 "%s" "%s" 250 200 0 8 60 1 2>&1', cli, ...
                                inflow_file, evaporation_file));
check(status == 1, 'eight inputs: status %d', status);
check(~isempty(strfind(text, 'Number of additional variables for reservoir optimisation must be 9.')), ...
      'eight inputs: %s', text);
printf('reservoir_cli_match: all checks passed\n');
