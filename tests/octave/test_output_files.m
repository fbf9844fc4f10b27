% An output file tarnel could not create, or one that would replace the configuration it reads, is an
% error before the run: before, the first warned and the run reported success without a file, the
% second replaced the user's configuration.
small = {'population', '4'; 'length', '3'; 'generations', '2'; 'seed', '1'};
fid = fopen('run.cfg', 'w');
fprintf(fid, 'output_file run.cfg\npopulation 4\nlength 3\ngenerations 2\n');
fclose(fid);
config = fileread('run.cfg');
mkdir('a_folder');
cases = {
  [small; {'output_file', 'no-folder/o.ovl'}], ...
      'Failed to open output_file [no-folder/o.ovl] (No such file or directory); nothing was run'
  [small; {'output_file', 'a_folder'}], 'Failed to open output_file [a_folder] (Is a directory); nothing was run'
  [small; {'output_file', ''}], 'File output is on (file_output) but no output_file name is given'
  'run.cfg', ['output_file [run.cfg] is the configuration file this run reads, which the run would replace; ' ...
              'name another output_file (a run resumes in place from a file given through load)']
};
for k = 1:rows(cases)
  expect_error('tarnel([], cases{k, 1});', cases{k, 2});
  assert(strcmp(fileread('run.cfg'), config));
  assert(~exist('no-folder', 'dir'));
  listing = dir('.');
  names = sort({listing.name});
  assert(isequal(names, {'.', '..', 'a_folder', 'run.cfg'}), strjoin(names, ' '));
end

% The next call runs as ever, and through load the same file may be replaced (a resume in place).
best = tarnel([], small);
assert(numel(best) == 3);
tarnel([], {'load', 'run.cfg'; 'seed', '1'});
assert(strncmp(fileread('run.cfg'), '# Configuration', 15));
